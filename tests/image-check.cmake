# cmake -P image-check.cmake: the image of the Windows or WASI build under
# test (HELLOWORLD_PROGRAM, HELLOWORLD_PLATFORM) imports only what the
# program needs: not a DLL of the compiler's, MinGW's printf, another WASI call.
set(program "$ENV{HELLOWORLD_PROGRAM}")
set(platform "$ENV{HELLOWORLD_PLATFORM}")

# expect(WHAT ACTUAL EXPECTED): a failure, saying what, unless they are equal.
function(expect what actual expected)
  if(NOT "${actual}" STREQUAL "${expected}")
    message(SEND_ERROR "${what}: '${actual}', not '${expected}'\n${dump}")
  endif()
endfunction()

# The command that dumps its headers and imports, and what its headers say.
if(platform STREQUAL "windows-x86")
  set(objdump i686-w64-mingw32-objdump -p)
  set(header "file format pei-i386" "Magic[ \t]+010b[ \t]+\\(PE32\\)"
             "Subsystem[ \t]+00000003[ \t]+\\(Windows CUI\\)")
elseif(platform STREQUAL "windows-x64")
  set(objdump x86_64-w64-mingw32-objdump -p)
  set(header "file format pei-x86-64" "Magic[ \t]+020b[ \t]+\\(PE32\\+\\)"
             "Subsystem[ \t]+00000003[ \t]+\\(Windows CUI\\)")
elseif(platform STREQUAL "wasi")
  set(objdump wasm-objdump -x -j Import)
  set(header "file format wasm 0x1")
else()
  message(FATAL_ERROR "HELLOWORLD_PLATFORM must name a Windows or WASI build, not '${platform}'")
endif()

execute_process(COMMAND ${objdump} "${program}" OUTPUT_VARIABLE dump RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${objdump} ${program} failed (${status})")
endif()
foreach(line IN LISTS header)
  if(NOT dump MATCHES "${line}")
    message(SEND_ERROR "no '${line}' in the headers:\n${dump}")
  endif()
endforeach()

if(platform STREQUAL "wasi")
  # " - func[3] sig=5 <alias> <- wasi_snapshot_preview1.fd_write", and the like.
  string(REGEX MATCHALL "<- [^\n]+" imports "${dump}")
  list(SORT imports)
  # fd_close: fclose(stdout), which catches a write error reported only at
  # close; fd_fdstat_get: stdio asking whether standard output is a terminal;
  # fd_seek: stdio's flush, which gives back unread input, linked in but never
  # called; fd_write: the greeting and the error message; proc_exit: status 1.
  list(TRANSFORM imports REPLACE "^<- wasi_snapshot_preview1\\." "")
  expect("the WASI imports" "${imports}" "fd_close;fd_fdstat_get;fd_seek;fd_write;proc_exit")
else()
  # Each DLL's imports follow its "DLL Name:" line, one a line, the name last.
  string(REGEX MATCHALL "DLL Name: [^\n]+" dlls "${dump}")
  list(SORT dlls)
  expect("the DLLs" "${dlls}" "DLL Name: KERNEL32.dll;DLL Name: msvcrt.dll")
  # msvcrt's, up to the next DLL's.
  string(REGEX MATCH "DLL Name: msvcrt\\.dll\n([^D]|D[^L])*" msvcrt "${dump}")
  if(NOT msvcrt MATCHES "\n[ \t]+[0-9a-fA-F]+[ \t][^\n]*[ \t]printf\n")
    message(SEND_ERROR "printf is not msvcrt's:\n${dump}")
  endif()
endif()
