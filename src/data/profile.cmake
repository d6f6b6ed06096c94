# The play record, the profile and the save store (part of redzone_data).
list(APPEND REDZONE_DATA_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/RecordTime.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Record.cpp
  ${CMAKE_CURRENT_LIST_DIR}/KeyValueStore.cpp
  ${CMAKE_CURRENT_LIST_DIR}/KeyValueStoreLanguage.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MatchRecord.cpp)
list(APPEND REDZONE_DATA_DEPS redzone_model redzone_datagame redzone_engine)
list(APPEND REDZONE_DATA_PRIVATE_DEPS SQLite::SQLite3 nlohmann_json::nlohmann_json spdlog::spdlog fmt::fmt)
list(APPEND REDZONE_DATA_SOURCES ${CMAKE_CURRENT_LIST_DIR}/Profile.cpp ${CMAKE_CURRENT_LIST_DIR}/MatchState.cpp)
