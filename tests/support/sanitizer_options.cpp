// Sanitizer settings for every test program, compiled in rather than passed
// through the environment, so they hold however a test is started.
extern "C" {
const char* __asan_default_options() { return "detect_leaks=1"; }
const char* __ubsan_default_options() { return "print_stacktrace=1"; }
}
