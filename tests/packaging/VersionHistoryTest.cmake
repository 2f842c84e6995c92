# The versions builds take from their history, a row per history, each made as a small git
# repository in WORK: cmake -DWORK=DIR -P tests/packaging/VersionHistoryTest.cmake
cmake_minimum_required(VERSION 3.22)
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/VersionRule.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/VersionHistory.cmake)
find_package(Git REQUIRED)
if(NOT WORK)
    message(FATAL_ERROR "WORK names the folder for the test repositories")
endif()
# The commits are the same wherever the test runs; no user's or system's settings take part.
set(ENV{GIT_CONFIG_NOSYSTEM} 1)
set(ENV{GIT_CONFIG_GLOBAL} /dev/null)
set(ENV{GIT_AUTHOR_NAME} test)
set(ENV{GIT_AUTHOR_EMAIL} test@example.org)
set(ENV{GIT_COMMITTER_NAME} test)
set(ENV{GIT_COMMITTER_EMAIL} test@example.org)

# The steps of a history:
#   c           a commit that leaves CHANGELOG.md alone
#   p0.2.0      a commit giving CHANGELOG.md the heading "## 0.2.0 (not yet released)"
#   r0.1.0      a commit dating 0.1.0's heading (2026-12-26), written anew in place of an
#               undated one; r0.1.0@2027-01-02 with another date
#   m0.1.0      a commit whose changelog mentions "## 0.1.0 (2026-12-26)" in a sentence
#   t0.1.0      the tag v0.1.0 on the last commit
#   d           an uncommitted change to a tracked file
#   s           (last) the version of a shallow clone of it
# project version | history | version, HASH standing for HEAD's short hash | error (a part of it)
set(cases
    "0.1.0|c c|0.1.0~2.gHASH|"                            # no release yet
    "0.1.0|c p0.1.0 c|0.1.0~3.gHASH|"                     # an undated heading is no release
    "0.1.0|c p0.1.0 r0.1.0|0.1.0|"                        # the release's own commit
    "0.1.0|c r0.1.0 c c|0.1.0+2.gHASH|"                   # after it
    "0.1.0|c r0.1.0 c d|0.1.0+1.gHASH.dirty|"
    "0.1.0|c r0.1.0 c r0.1.0@2027-01-02 c|0.1.0+1.gHASH|" # its date corrected: from the correction
    "0.1.0|c r0.1.0 m0.1.0 c|0.1.0+2.gHASH|"              # a mention is no release
    "0.2.0|c r0.1.0 c p0.2.0 c|0.2.0~3.gHASH|"            # raised for the coming release
    "0.2.0|c r0.1.0 c p0.2.0 r0.2.0 c|0.2.0+1.gHASH|"     # the newest dated heading counts
    "0.1.0|c r0.1.0 t0.1.0 c|0.1.0+1.gHASH|"              # a tag that agrees
    "0.2.0|c r0.1.0 t0.1.0 c r0.2.0|0.2.0|"               # an older release's tag
    "0.1.0|c r0.1.0 c t0.1.0 c||the tag v0.1.0 is on"     # a tag on another commit
    "0.2.0|c r0.1.0 c t0.2.0||the tag v0.2.0 names a release"
    "0.1.0|c t0.1.0 c||the tag v0.1.0 names a release"    # a tag and no dated heading at all
    "0.1.0|c r0.1.0 c s||a shallow clone"                  # too little history to count
)

set(case_number 0)
foreach(case IN LISTS cases)
    math(EXPR case_number "${case_number} + 1")
    string(REPLACE "|" ";" fields "${case}")
    list(GET fields 0 project_version)
    list(GET fields 1 history)
    list(GET fields 2 expected_version)
    list(GET fields 3 expected_error)
    set(dir ${WORK}/history${case_number})
    file(REMOVE_RECURSE ${dir})
    file(MAKE_DIRECTORY ${dir})
    macro(run)
        execute_process(COMMAND ${GIT_EXECUTABLE} ${ARGN} WORKING_DIRECTORY ${dir}
            RESULT_VARIABLE failed OUTPUT_QUIET ERROR_VARIABLE git_error)
        if(failed)
            message(FATAL_ERROR "history ${case_number}: git ${ARGN}: ${git_error}")
        endif()
    endmacro()
    run(init -q -b main)
    # The changelog's headings, newest first: "## 0.1.0 (2026-12-26)" or an undated one.
    set(headings)
    set(notes "")
    set(other 0)
    string(REPLACE " " ";" steps "${history}")
    foreach(step IN LISTS steps)
        if(step STREQUAL "c")
            math(EXPR other "${other} + 1")
            file(WRITE ${dir}/other.txt "${other}\n")
        elseif(step MATCHES "^p(.+)$")
            list(INSERT headings 0 "## ${CMAKE_MATCH_1} (not yet released)")
        elseif(step MATCHES "^r([^@]+)(@(.+))?$")
            set(version ${CMAKE_MATCH_1})
            set(date 2026-12-26)
            if(CMAKE_MATCH_3)
                set(date ${CMAKE_MATCH_3})
            endif()
            list(FILTER headings EXCLUDE REGEX "^## ${version} ")
            list(INSERT headings 0 "## ${version} (${date})")
        elseif(step MATCHES "^m(.+)$")
            string(APPEND notes "The release's heading, \"## ${CMAKE_MATCH_1} (2026-12-26)\", dates it.\n")
        elseif(step MATCHES "^t(.+)$")
            run(tag v${CMAKE_MATCH_1})
            continue()
        elseif(step STREQUAL "d")
            file(APPEND ${dir}/other.txt "changed\n")
            continue()
        elseif(step STREQUAL "s")
            run(clone -q --depth 1 file://${dir} shallow)
            set(dir ${dir}/shallow)
            continue()
        else()
            message(FATAL_ERROR "history ${case_number}: no step \"${step}\"")
        endif()
        list(JOIN headings "\n\nWhat changed.\n\n" text)
        file(WRITE ${dir}/CHANGELOG.md "# Changelog\n\n## Unreleased\n${notes}\n${text}\n")
        run(add -A)
        run(commit -q -m "${step}")
    endforeach()

    qx715_describe_from_history(${GIT_EXECUTABLE} ${dir} describe error)
    set(version "")
    if(describe)
        qx715_version_from_describe("${describe}" ${project_version} version tweak)
    endif()
    execute_process(COMMAND ${GIT_EXECUTABLE} rev-parse --short=7 HEAD WORKING_DIRECTORY ${dir}
        OUTPUT_VARIABLE hash OUTPUT_STRIP_TRAILING_WHITESPACE)
    string(REPLACE "HASH" "${hash}" expected_version "${expected_version}")
    set(plan "history ${case_number} (${history}), project ${project_version}")
    if(expected_error)
        string(FIND "${error}" "${expected_error}" at)
        if(at LESS 0 OR describe)
            message(SEND_ERROR "${plan}: got \"${describe}\" (${version}), error \"${error}\"; "
                "expected an error with \"${expected_error}\"")
        endif()
    elseif(error OR NOT version STREQUAL expected_version)
        message(SEND_ERROR "${plan}: got \"${describe}\" (${version}), error \"${error}\"; "
            "expected ${expected_version}")
    endif()
    file(REMOVE_RECURSE ${WORK}/history${case_number})
endforeach()
