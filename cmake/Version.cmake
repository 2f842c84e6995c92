# The one version of everything built here: QX715_VERSION (shown by --version, used in the
# package names and the Windows version block) and QX715_VERSION_TWEAK (the Windows version's
# fourth number), from project(VERSION) and, in a git checkout, the history of CHANGELOG.md.
#
# A release is the commit that gives CHANGELOG.md its dated heading "## X.Y.Z (YYYY-MM-DD)",
# with project(VERSION) X.Y.Z; the newest dated heading names the last release. Every full
# clone has that history, so no tag is needed.
# - That commit: X.Y.Z.
# - N commits after it, with project(VERSION) unchanged: X.Y.Z+N.gHASH (after the release).
# - With project(VERSION) already raised to the coming release: X.Y.Z~N.gHASH (before that
#   release; N counts from the last one).
# - Without a dated heading: X.Y.Z~N.gHASH, N counting from the first commit.
# - Uncommitted changes add ".dirty".
# A tag vA.B.C, where one is reachable, must agree: on the commit that dated A.B.C's heading,
# else the configuration fails, as two histories of the releases cannot both be true.
# All of these are valid Debian upstream versions and sort in the order they were made.
# Outside git (a source archive) the version is project(VERSION) as it is, which is the
# release's own for the archive of a release. QX715_GIT_DESCRIBE, what this file would have
# read from git (written to packaging/version.txt), names a build of an archive of another
# commit as its checkout would be named: packaging/package.sh rebuilds its releases that way.
include(${CMAKE_CURRENT_LIST_DIR}/VersionRule.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/VersionHistory.cmake)
set(QX715_GIT_DESCRIBE "" CACHE STRING
    "The version's description (vX.Y.Z-N-gHASH) for a build outside git (packaging/package.sh's rebuild)")
set(qx715_describe ${QX715_GIT_DESCRIBE})
find_package(Git QUIET)
if(NOT qx715_describe AND GIT_FOUND AND EXISTS ${PROJECT_SOURCE_DIR}/.git)
    qx715_describe_from_history(${GIT_EXECUTABLE} ${PROJECT_SOURCE_DIR} qx715_describe failure)
    if(failure)
        message(FATAL_ERROR "No version for this checkout: ${failure}. "
            "-DQX715_GIT_DESCRIBE=vX.Y.Z-N-gHASH names it by hand.")
    endif()
endif()
qx715_version_from_describe("${qx715_describe}" ${PROJECT_VERSION} QX715_VERSION QX715_VERSION_TWEAK)
message(STATUS "qx715 version ${QX715_VERSION}")
