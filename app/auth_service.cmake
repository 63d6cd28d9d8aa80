velmorin_app_unit(NAME auth_service
  SOURCES auth_service.h auth_service.cpp
  LIBS app_plain_error velmorin_package_authentication velmorin_component_google_sign_in velmorin_engine QCoro6::Core)
