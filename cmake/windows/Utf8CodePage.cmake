# qx715_utf8_code_page(TARGET): on Windows, gives the program UTF-8 as its code page, so that
# Chinese file names and texts pass through argv and the C library unchanged. Elsewhere a no-op.
function(qx715_utf8_code_page target)
    if(NOT WIN32)
        return()
    endif()
    if(MSVC)
        # MSVC's linker merges a .manifest source into the one it writes itself.
        target_sources(${target} PRIVATE ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/utf8.manifest)
    else()
        target_sources(${target} PRIVATE ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/utf8.rc)
    endif()
endfunction()
