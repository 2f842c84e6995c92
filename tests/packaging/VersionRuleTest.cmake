# The version names of cmake/VersionRule.cmake, a row per kind of build (its description as
# cmake/VersionHistory.cmake gives it):
# cmake -P tests/packaging/VersionRuleTest.cmake
cmake_minimum_required(VERSION 3.22)
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/VersionRule.cmake)
set(failures 0)
# project version | description | version | fourth number of the Windows version
set(cases
    "0.1.0|v0.1.0-0-gabc1234|0.1.0|0"                     # the release's own commit
    "0.1.0|v0.1.0-0-gabc1234-dirty|0.1.0.dirty|0"         # it with uncommitted changes
    "0.1.0|v0.1.0-3-gabc1234|0.1.0+3.gabc1234|3"          # after the release
    "0.2.0|v0.1.0-5-g1234567|0.2.0~5.g1234567|5"          # raised for the next release
    "0.1.0|-96-g0a41d32|0.1.0~96.g0a41d32|96"             # before any release
    "0.1.0|-96-g0a41d32-dirty|0.1.0~96.g0a41d32.dirty|96"
    "0.1.0||0.1.0|0"                                      # outside git: a source archive
)
foreach(case IN LISTS cases)
    string(REPLACE "|" ";" fields "${case}")
    list(GET fields 0 project_version)
    list(GET fields 1 describe)
    list(GET fields 2 expected_version)
    list(GET fields 3 expected_tweak)
    qx715_version_from_describe("${describe}" ${project_version} version tweak)
    if(NOT version STREQUAL expected_version OR NOT tweak STREQUAL expected_tweak)
        message(SEND_ERROR "project ${project_version}, \"${describe}\": got ${version} (${tweak}), "
            "expected ${expected_version} (${expected_tweak})")
    endif()
endforeach()
