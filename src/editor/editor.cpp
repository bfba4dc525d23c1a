namespace kiv::editor {}
