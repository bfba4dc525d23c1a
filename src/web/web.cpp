namespace kiv::web {}
