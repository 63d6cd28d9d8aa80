velmorin_app_unit(NAME pdf_editor_page
  SOURCES pdf_editor_page.h pdf_editor_page.cpp
  LIBS velmorin_toolkit velmorin_engine app_pdf_tools app_plain_error app_pdf_reader_page velmorin_component_pdf_viewer
       velmorin_component_image_picker velmorin_package_sharing Qt6::Widgets Qt6::Concurrent QCoro6::Core)
