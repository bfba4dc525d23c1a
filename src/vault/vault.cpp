namespace kiv::vault {}
