velmorin_app_unit(NAME gradient_app_bar
  SOURCES gradient_app_bar.h gradient_app_bar.cpp
  LIBS app_brand velmorin_toolkit Qt6::Widgets)
