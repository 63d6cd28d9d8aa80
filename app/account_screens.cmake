velmorin_app_unit(NAME account_screens
  SOURCES login_page.h login_page.cpp account_page.h account_page.cpp settings_page.h settings_page.cpp
  LIBS velmorin_toolkit velmorin_engine velmorin_package_file_dialogs app_auth_service app_plain_error app_brand
       app_gradient_app_bar app_main app_ai_page app_pdf_editor_page QCoro6::Core)
