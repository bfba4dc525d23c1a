namespace kiv::buffer {}
