# qx715_windows_resources(TARGET DESCRIPTION): on Windows, the program's resources: our icon,
# a version block that Explorer shows (product, version, description) and the manifest that
# makes UTF-8 its code page, so that Chinese file names and texts pass through argv and the
# C library unchanged. Elsewhere a no-op.
function(qx715_windows_resources target description)
    if(NOT WIN32)
        return()
    endif()
    set(QX715_WINDOWS_RESOURCES_DIR ${CMAKE_CURRENT_FUNCTION_LIST_DIR})
    set(QX715_RC_DESCRIPTION "${description}")
    set(QX715_RC_FILE_NAME "${target}.exe")
    set(QX715_RC_ICON "${QX715_WINDOWS_RESOURCES_DIR}/qx715.ico")
    if(MSVC)
        # MSVC's linker merges a .manifest source into the one it writes itself.
        set(QX715_RC_MANIFEST "")
        target_sources(${target} PRIVATE ${QX715_WINDOWS_RESOURCES_DIR}/utf8.manifest)
    else()
        set(QX715_RC_MANIFEST "1 24 \"${QX715_WINDOWS_RESOURCES_DIR}/utf8.manifest\"")
    endif()
    set(rc ${CMAKE_CURRENT_BINARY_DIR}/${target}-resources.rc)
    configure_file(${QX715_WINDOWS_RESOURCES_DIR}/resources.rc.in ${rc} @ONLY)
    target_sources(${target} PRIVATE ${rc})
endfunction()
