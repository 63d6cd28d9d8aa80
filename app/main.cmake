velmorin_app_unit(NAME main
  SOURCES main.h main.cpp placeholder_page.h placeholder_page.cpp
  LIBS velmorin_toolkit velmorin_engine velmorin_package_file_dialogs velmorin_package_app_core
       app_brand app_gradient_app_bar app_pdf_reader_page app_auth_service app_account_screens app_tool_screens
       app_image_sign_screens app_ocr_page app_support_page QCoro6::Core)
