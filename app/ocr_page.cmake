velmorin_app_unit(NAME ocr_page
  SOURCES ocr_page.h ocr_page.cpp
  LIBS velmorin_toolkit app_ocr_pipeline app_plain_error velmorin_engine velmorin_component_text_recognizer
       velmorin_component_image_picker velmorin_package_file_dialogs velmorin_package_page_rendering
       Qt6::Widgets QCoro6::Core)
