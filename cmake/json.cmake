# emulon_json: nlohmann-json, header-only, from Debian's nlohmann-json3-dev.
add_library(emulon_json INTERFACE)
if(CMAKE_CROSSCOMPILING)
    emulon_header_links(emulon_json_dir nlohmann)
    target_include_directories(emulon_json SYSTEM INTERFACE ${emulon_json_dir})
else()
    find_package(nlohmann_json 3.10 REQUIRED)
    target_link_libraries(emulon_json INTERFACE nlohmann_json::nlohmann_json)
endif()
