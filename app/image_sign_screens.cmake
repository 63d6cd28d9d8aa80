velmorin_app_unit(NAME image_sign_screens
  SOURCES convert_images_page.h convert_images_page.cpp sign_pdf_page.h sign_pdf_page.cpp
  LIBS velmorin_toolkit velmorin_engine app_pdf_tools app_plain_error velmorin_pdf velmorin_component_image_picker
       velmorin_component_signature_pad velmorin_package_file_dialogs velmorin_package_sharing
       Qt6::Widgets Qt6::Concurrent QCoro6::Core)
