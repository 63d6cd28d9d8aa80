velmorin_app_unit(NAME ai_page
  SOURCES ai_page.h ai_page.cpp
  LIBS velmorin_toolkit velmorin_engine app_ai_service app_auth_service app_account_screens QCoro6::Core)
