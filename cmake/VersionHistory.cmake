# qx715_describe_from_history(GIT SOURCE_DIR DESCRIBE_VAR ERROR_VAR): the description of the
# checkout in SOURCE_DIR that cmake/VersionRule.cmake names a build from, read from the history
# of its CHANGELOG.md (see cmake/Version.cmake): "vX.Y.Z-N-gHASH[-dirty]", N commits after the
# one that gave CHANGELOG.md its newest dated heading "## X.Y.Z (YYYY-MM-DD)", or
# "-N-gHASH[-dirty]", N counting from the first commit, without one. ERROR_VAR is empty, or
# says why no description can be trusted (a shallow clone, a tag that disagrees); the
# description is then empty.

# The dated headings of CHANGELOG text (the line up to the date's parenthesis), newest first as
# the file lists them.
function(qx715_dated_releases text out_var)
    set(date "[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]")
    string(REGEX MATCHALL "(^|\n)## [0-9]+\\.[0-9]+\\.[0-9]+ \\(${date}\\)" headings "${text}")
    set(lines)
    foreach(heading IN LISTS headings)
        string(STRIP "${heading}" heading)
        list(APPEND lines "${heading}")
    endforeach()
    set(${out_var} "${lines}" PARENT_SCOPE)
endfunction()

# qx715_git(OUT ARGS...): git's output in the caller's OUT, its exit status in the caller's
# failed; runs the caller's git in the caller's dir.
macro(qx715_git out)
    execute_process(COMMAND ${git} ${ARGN} WORKING_DIRECTORY ${dir}
        OUTPUT_VARIABLE ${out} OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE failed)
endmacro()

# The last commit up to HEAD that wrote or removed a line of CHANGELOG.md starting with heading;
# as the heading is there now, the one that wrote it (a corrected date writes it anew). Lines
# that merely mention the heading's text do not count.
function(qx715_heading_commit git dir heading out_var)
    string(REGEX REPLACE "([.()])" "[\\1]" pattern "${heading}")
    qx715_git(commit log -1 --format=%H "-G^${pattern}" HEAD -- CHANGELOG.md)
    set(${out_var} "${commit}" PARENT_SCOPE)
endfunction()

function(qx715_describe_from_history git dir describe_var error_var)
    set(${describe_var} "" PARENT_SCOPE)
    set(${error_var} "" PARENT_SCOPE)
    qx715_git(shallow rev-parse --is-shallow-repository)
    if(shallow STREQUAL "true")
        string(CONCAT error "a shallow clone cannot count the commits since the last release: "
            "fetch the whole history (git fetch --unshallow)")
        set(${error_var} "${error}" PARENT_SCOPE)
        return()
    endif()
    qx715_git(hash rev-parse --short=7 HEAD)
    if(failed)
        set(${error_var} "git cannot read HEAD in ${dir}" PARENT_SCOPE)
        return()
    endif()
    qx715_git(changes status --porcelain --untracked-files=no)
    set(dirty "")
    if(changes)
        set(dirty "-dirty")
    endif()
    qx715_git(changelog show HEAD:CHANGELOG.md)
    if(failed)
        set(changelog "")
    endif()
    qx715_dated_releases("${changelog}" headings)

    set(release "")
    if(headings)
        list(GET headings 0 heading)
        string(REGEX REPLACE "^## ([^ ]+) .*" "\\1" release "${heading}")
        qx715_heading_commit(${git} ${dir} "${heading}" release_commit)
        if(NOT release_commit)
            set(${error_var} "no commit wrote CHANGELOG.md's \"${heading}\"" PARENT_SCOPE)
            return()
        endif()
        qx715_git(distance rev-list --count ${release_commit}..HEAD)
    else()
        qx715_git(distance rev-list --count HEAD)
    endif()

    # A tag is a second record of a release: it must name the commit the changelog names.
    qx715_git(tag describe --tags --abbrev=0 --match "v[0-9]*.[0-9]*.[0-9]*" HEAD)
    if(NOT failed AND tag MATCHES "^v([0-9]+\\.[0-9]+\\.[0-9]+)$")
        set(tagged ${CMAKE_MATCH_1})
        set(tagged_heading "")
        foreach(heading IN LISTS headings)
            string(FIND "${heading}" "## ${tagged} (" at)
            if(at EQUAL 0)
                set(tagged_heading "${heading}")
            endif()
        endforeach()
        if(NOT tagged_heading)
            string(CONCAT error "the tag ${tag} names a release that CHANGELOG.md gives no dated "
                "heading \"## ${tagged} (YYYY-MM-DD)\"")
            set(${error_var} "${error}" PARENT_SCOPE)
            return()
        endif()
        qx715_git(tag_commit rev-parse "${tag}^{commit}")
        qx715_heading_commit(${git} ${dir} "${tagged_heading}" heading_commit)
        if(NOT tag_commit STREQUAL heading_commit)
            string(CONCAT error "the tag ${tag} is on ${tag_commit}, but ${heading_commit} gave "
                "CHANGELOG.md its \"${tagged_heading}\": move the tag or the heading")
            set(${error_var} "${error}" PARENT_SCOPE)
            return()
        endif()
    endif()

    if(release)
        set(${describe_var} "v${release}-${distance}-g${hash}${dirty}" PARENT_SCOPE)
    else()
        set(${describe_var} "-${distance}-g${hash}${dirty}" PARENT_SCOPE)
    endif()
endfunction()
