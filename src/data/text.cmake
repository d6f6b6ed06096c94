# The text holder: language choice and the localization tables.
list(APPEND REDZONE_DATA_SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/DataText.cpp)
list(APPEND REDZONE_DATA_DEPS redzone_model)
list(APPEND REDZONE_DATA_PRIVATE_DEPS pugixml::pugixml)
