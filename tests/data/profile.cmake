redzone_test(profile_store_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/profile_store_test.cpp
  DEPS redzone_data SQLite::SQLite3 spdlog::spdlog)
redzone_test(profile_record_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/profile_record_test.cpp
  DEPS redzone_data)
redzone_test(profile_dataplay_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/profile_dataplay_test.cpp
  DEPS redzone_data redzone_engine SQLite::SQLite3)
redzone_test(profile_crash_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/profile_crash_test.cpp
  DEPS redzone_data redzone_engine)
redzone_test(match_record_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/match_record_test.cpp
  DEPS redzone_data)
