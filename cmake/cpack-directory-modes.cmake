# Run by cpack before packing: the archives hold directories with the
# install's own modes, whatever umask (077, say) the builder's install had.
file(CHMOD_RECURSE "${CPACK_TEMPORARY_INSTALL_DIRECTORY}"
     DIRECTORY_PERMISSIONS ${CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS})
