# The one version of everything built here: QX715_VERSION (shown by --version, used in the
# package names and the Windows version block) and QX715_VERSION_TWEAK (the Windows version's
# fourth number), from project(VERSION) and, in a git checkout, `git describe`.
#
# Releases are tagged vX.Y.Z on the commit whose project(VERSION) is X.Y.Z.
# - On that tag: X.Y.Z.
# - N commits after it, with project(VERSION) unchanged: X.Y.Z+N.gHASH (after the release).
# - With project(VERSION) already raised to the coming release, or before any tag:
#   X.Y.Z~N.gHASH (before that release; N counts from the last tag, or from the first commit).
# - Uncommitted changes add ".dirty".
# All of these are valid Debian upstream versions and sort in the order they were made.
# Outside git (a source archive) the version is project(VERSION) as it is, which is the
# release's own for the archive of a tag. QX715_GIT_DESCRIBE, what this file would have read
# from git (written to packaging/version.txt), names a build of an archive of another commit as
# its checkout would be named: packaging/package.sh rebuilds its releases that way.
include(${CMAKE_CURRENT_LIST_DIR}/VersionRule.cmake)
set(QX715_GIT_DESCRIBE "" CACHE STRING
    "The version's git description for a build outside git (packaging/package.sh's rebuild)")
set(qx715_describe ${QX715_GIT_DESCRIBE})
find_package(Git QUIET)
if(NOT qx715_describe AND GIT_FOUND AND EXISTS ${PROJECT_SOURCE_DIR}/.git)
    execute_process(
        COMMAND ${GIT_EXECUTABLE} describe --tags --long --dirty --abbrev=7 --match "v[0-9]*.[0-9]*.[0-9]*"
        WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
        OUTPUT_VARIABLE qx715_describe OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE failed)
    if(failed OR NOT qx715_describe MATCHES "^v")
        # No tag yet: count from the first commit; written as a description without its tag.
        execute_process(COMMAND ${GIT_EXECUTABLE} rev-list --count HEAD
            WORKING_DIRECTORY ${PROJECT_SOURCE_DIR} OUTPUT_VARIABLE distance
            OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
        execute_process(COMMAND ${GIT_EXECUTABLE} rev-parse --short=7 HEAD
            WORKING_DIRECTORY ${PROJECT_SOURCE_DIR} OUTPUT_VARIABLE hash
            OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
        execute_process(COMMAND ${GIT_EXECUTABLE} status --porcelain --untracked-files=no
            WORKING_DIRECTORY ${PROJECT_SOURCE_DIR} OUTPUT_VARIABLE changes
            OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
        set(qx715_describe "")
        if(distance AND hash)
            set(qx715_describe "-${distance}-g${hash}")
            if(changes)
                set(qx715_describe "${qx715_describe}-dirty")
            endif()
        endif()
    endif()
endif()
qx715_version_from_describe("${qx715_describe}" ${PROJECT_VERSION} QX715_VERSION QX715_VERSION_TWEAK)
message(STATUS "qx715 version ${QX715_VERSION}")
