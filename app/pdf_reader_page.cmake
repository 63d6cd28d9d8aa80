velmorin_app_unit(NAME pdf_reader_page
  SOURCES pdf_reader_page.h pdf_reader_page.cpp
  LIBS velmorin_toolkit velmorin_component_pdf_viewer)
