# The static tables; the server links this too, so it needs only the model and pugixml.
redzone_library(datagame
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/DataGame.cpp ${CMAKE_CURRENT_SOURCE_DIR}/PrivateFiles.cpp
  DEPS redzone_model pugixml::pugixml)
