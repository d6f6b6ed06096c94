# The static tables; the server links this too, so it needs only the model and pugixml.
redzone_library(datagame
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/DataGame.cpp ${CMAKE_CURRENT_SOURCE_DIR}/PrivateFiles.cpp
  DEPS redzone_model
  PRIVATE_DEPS pugixml::pugixml)
# Development builds also look in the source tree; an installed or packaged
# build finds its tables only relative to itself or through a setting.
if(REDZONE_DEV_PATHS)
  target_compile_definitions(redzone_datagame PRIVATE REDZONE_DEV_DATA_DIR="${PROJECT_SOURCE_DIR}/assets/Data")
endif()
