# emulon_json: nlohmann-json, header-only, from Debian's nlohmann-json3-dev.
# Cross builds must not see /usr/include itself (it brings glibc's headers):
# they get a folder holding only a link to the library's headers.
add_library(emulon_json INTERFACE)
if(CMAKE_CROSSCOMPILING)
    set(emulon_json_dir ${CMAKE_BINARY_DIR}/header-links)
    if(NOT EXISTS /usr/include/nlohmann/json.hpp)
        message(FATAL_ERROR "nlohmann-json3-dev is not installed (/usr/include/nlohmann/json.hpp)")
    endif()
    file(MAKE_DIRECTORY ${emulon_json_dir})
    file(CREATE_LINK /usr/include/nlohmann ${emulon_json_dir}/nlohmann SYMBOLIC)
    target_include_directories(emulon_json SYSTEM INTERFACE ${emulon_json_dir})
else()
    find_package(nlohmann_json 3.10 REQUIRED)
    target_link_libraries(emulon_json INTERFACE nlohmann_json::nlohmann_json)
endif()
