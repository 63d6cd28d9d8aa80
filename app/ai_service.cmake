velmorin_app_unit(NAME ai_service
  SOURCES ai_service.h ai_service.cpp
  LIBS velmorin_component_callable_functions velmorin_package_authentication velmorin_package_app_core
       app_auth_service app_plain_error QCoro6::Core)
