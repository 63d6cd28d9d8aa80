velmorin_app_unit(NAME support_page
  SOURCES support_page.h support_page.cpp
  LIBS velmorin_toolkit velmorin_engine velmorin_package_url_opening app_brand app_gradient_app_bar QCoro6::Core)
