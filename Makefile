# The two commands a user needs: `make run` and `make test`. Both install any
# missing Debian package first, so a fresh machine needs nothing by hand.

BUILD      ?= build/release
TESTBUILD  ?= build/test
BENCHBUILD ?= build/bench
FUZZBUILD  ?= build/fuzz
WINBUILD   ?= build/windows
# Where make install puts kiv; DESTDIR, when given, is put before it.
PREFIX     ?= /usr/local
DESTDIR    ?=
# With no ARGS, `make run` opens a short tour of the Markdown kiv understands.
ARGS       ?= examples/welcome.md
JOBS       ?= $(shell nproc 2>/dev/null || echo 2)
# deps installs ninja before any configure step runs.
GENERATOR  := -G Ninja
# ccache (when present) keys objects by paths inside the checkout, so a second
# clone or work tree reuses what the first one compiled.
export CCACHE_BASEDIR   := $(CURDIR)
export CCACHE_NOHASHDIR := 1

.PHONY: run build release test deps build-deps windows bench fuzz clean install uninstall deb windows-zip

deps:
	@scripts/deps.sh test

build-deps:
	@scripts/deps.sh build

build: build-deps
	@cmake -S . -B $(BUILD) $(GENERATOR) -DCMAKE_BUILD_TYPE=Release -DKIV_TESTS=OFF >/dev/null
	@cmake --build $(BUILD) -j $(JOBS) --target kiv

run: build
	@$(BUILD)/kiv $(ARGS)

# The release build with the manual page and the shell completions, which
# install and the packages take.
release: build
	@cmake --build $(BUILD) -j $(JOBS) --target kiv_doc

# The list of what was installed is kept apart from install_manifest.txt,
# which cpack overwrites with the files of the package it stages.
install: release
	@DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)"
	@cp $(BUILD)/install_manifest.txt $(BUILD)/installed-files.txt

# Removes exactly the files the last make install wrote; give it the same
# DESTDIR.
uninstall:
	@DESTDIR="$(DESTDIR)" cmake -DMANIFEST=$(abspath $(BUILD))/installed-files.txt -P cmake/uninstall.cmake

# $(BUILD)/kiv_VERSION-1_ARCH.deb, for apt install ./kiv_*.deb.
deb: release
	@scripts/deps.sh deb
	@cd $(BUILD) && cpack -G DEB

# $(WINBUILD)/kiv-VERSION-windows-x86_64.zip: kiv.exe and its papers.
windows-zip: windows
	@cd $(WINBUILD) && cpack -G ZIP

# kiv.exe for Windows, cross-built with mingw-w64 into $(WINBUILD).
windows:
	@scripts/deps.sh windows
	@scripts/check-windows.sh $(WINBUILD)

# Tests run against a build with AddressSanitizer and UBSan, so a memory or
# undefined-behaviour fault fails the suite rather than passing silently. The
# Windows build is made too, and its tests run it under Wine; the packaging
# tests install and package the release build, as users get it.
test: deps
	@cmake -S . -B $(TESTBUILD) $(GENERATOR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKIV_SANITIZE=ON -DKIV_WERROR=ON \
	  -DKIV_WINDOWS_BUILD=$(abspath $(WINBUILD)) -DKIV_RELEASE_BUILD=$(abspath $(BUILD)) >/dev/null
	@cmake --build $(TESTBUILD) -j $(JOBS)
	@scripts/check-windows.sh $(WINBUILD)
	@$(MAKE) --no-print-directory release
	@cd $(TESTBUILD) && ctest --output-on-failure -j $(JOBS) --timeout 600

# The benchmark documents are found through KIV_CORPUS (see scripts/bench.sh),
# checked before anything is built.
bench: deps
	@scripts/bench.sh --check
	@cmake -S . -B $(BENCHBUILD) $(GENERATOR) -DCMAKE_BUILD_TYPE=Release -DKIV_TESTS=OFF -DKIV_BENCH=ON >/dev/null
	@cmake --build $(BENCHBUILD) -j $(JOBS)
	@scripts/bench.sh $(BENCHBUILD)

fuzz: deps
	@CC=clang CXX=clang++ cmake -S . -B $(FUZZBUILD) $(GENERATOR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKIV_TESTS=OFF -DKIV_FUZZ=ON >/dev/null
	@cmake --build $(FUZZBUILD) -j $(JOBS)

clean:
	rm -rf build
