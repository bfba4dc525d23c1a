namespace kiv::markdown {}
