# The static tables: the loaders on small tables, and the shipped content checked whole.
if(TARGET redzone_datagame)
  redzone_test(data_game_test
    SOURCES
      ${CMAKE_CURRENT_SOURCE_DIR}/datagame_loader_test.cpp
      ${CMAKE_CURRENT_SOURCE_DIR}/datagame_content_test.cpp
    DEPS redzone_datagame)
endif()
if(TARGET data_game_test AND REDZONE_DEV_PATHS)
  target_compile_definitions(data_game_test PRIVATE REDZONE_DEV_PATHS_ON)
endif()
