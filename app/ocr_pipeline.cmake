velmorin_app_unit(NAME ocr_pipeline
  SOURCES ocr_pipeline.h ocr_pipeline.cpp
  LIBS velmorin_package_page_rendering velmorin_component_text_recognizer Qt6::Core Qt6::Concurrent QCoro6::Core)
