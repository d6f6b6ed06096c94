# The text holder, and the shipped texts checked against the code and the data tables.
if(TARGET redzone_data)
  redzone_test(data_text_test
    SOURCES
      ${CMAKE_CURRENT_SOURCE_DIR}/text_holder_test.cpp
      ${CMAKE_CURRENT_SOURCE_DIR}/text_coverage_test.cpp
    DEPS redzone_data pugixml::pugixml)
endif()
