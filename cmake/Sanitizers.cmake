# Instrumentation for the sanitizer and fuzzing builds. Applies to every
# target defined after this file is included.

if(VELMAR_SANITIZERS)
    list(JOIN VELMAR_SANITIZERS "," sanitizers)
    add_compile_options(-fsanitize=${sanitizers} -fno-sanitize-recover=all -fno-omit-frame-pointer -g)
    add_link_options(-fsanitize=${sanitizers})
endif()

if(VELMAR_FUZZERS)
    if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
        message(FATAL_ERROR "VELMAR_FUZZERS needs clang (configure with CXX=clang++ CC=clang)")
    endif()
    # Coverage feedback everywhere; only the fuzz targets link libFuzzer's main.
    add_compile_options(-fsanitize=fuzzer-no-link)
endif()
