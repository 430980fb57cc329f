# cmake -DNM=<nm> -DCALLERS=<a.o|b.o> -DPROVIDERS=<c.o|libx.so|...> -DOUTPUT=<stubs.S> -P lazysymbols.cmake
#
# Writes the x86-64 stubs through which the desktop module calls what the
# browser module and its libraries define: every function that the CALLERS
# objects call and do not define themselves, and that a PROVIDERS object or
# library defines. Each stub jumps through a slot that at first leads to
# p2p_lazy_resolve (lazybrowser.cpp), which loads the browser module, fills
# every slot with the function's address there, and goes on into the call.
# The stubs are hidden: the browser module and WebKitGTK itself never see
# them. A variable of the providers cannot go through a stub: that is an
# error here, at build time.
cmake_minimum_required(VERSION 3.20)
string(REPLACE "|" ";" CALLERS "${CALLERS}")
string(REPLACE "|" ";" PROVIDERS "${PROVIDERS}")

function(symbols_of file options out)
  execute_process(COMMAND ${NM} -P ${options} ${file} OUTPUT_VARIABLE text RESULT_VARIABLE failed ERROR_QUIET)
  if(failed)
    message(FATAL_ERROR "${NM} cannot read ${file}")
  endif()
  # "name[@version] type [value size]" per line; versions do not matter here.
  string(REGEX REPLACE "@[^ \n]*" "" text "${text}")
  set(${out} "\n${text}" PARENT_SCOPE)
endfunction()

set(undefined "")
set(defined "")
foreach(object ${CALLERS})
  symbols_of(${object} "-g" text)
  string(REGEX MATCHALL "\n[^ \n]+ U" refs "${text}")
  foreach(ref ${refs})
    string(REGEX REPLACE "\n([^ ]+) U" "\\1" name "${ref}")
    list(APPEND undefined ${name})
  endforeach()
  string(REGEX MATCHALL "\n[^ \n]+ [A-TV-Z]" defs "${text}")
  foreach(def ${defs})
    string(REGEX REPLACE "\n([^ ]+) .*" "\\1" name "${def}")
    list(APPEND defined ${name})
  endforeach()
endforeach()
list(REMOVE_DUPLICATES undefined)
list(REMOVE_ITEM undefined ${defined})

set(provided "")
foreach(provider ${PROVIDERS})
  if(provider MATCHES "\\.so(\\.[0-9.]*)?$")
    symbols_of(${provider} "-D;--defined-only" text)
  else()
    symbols_of(${provider} "-g;--defined-only" text)
  endif()
  string(APPEND provided "${text}")
endforeach()

set(functions "")
foreach(name ${undefined})
  string(FIND "${provided}" "\n${name} " at)
  if(at EQUAL -1)
    continue()
  endif()
  string(REGEX MATCH "\n${name} ([A-Za-z])" found "${provided}")
  set(type "${CMAKE_MATCH_1}")
  if(NOT type MATCHES "^[TtWi]$")
    message(FATAL_ERROR "the desktop module uses the variable ${name} of the browser module or its libraries: "
                        "only functions can be reached lazily; move that use into the browser's sources")
  endif()
  list(APPEND functions ${name})
endforeach()
list(SORT functions)

set(text "/* Written by lazysymbols.cmake. */\n")
string(APPEND text "    .section .note.GNU-stack,\"\",@progbits\n    .text\n")
set(slots "")
set(names "")
set(strings "")
set(index 0)
foreach(name ${functions})
  string(APPEND text
    "    .p2align 4\n    .globl ${name}\n    .hidden ${name}\n    .type ${name}, @function\n"
    "${name}:\n    jmp *p2p_lazy_slots+${index}*8(%rip)\n    .size ${name}, .-${name}\n"
    ".Lstub${index}:\n    movl $${index}, %r11d\n    jmp .Lresolve\n")
  string(APPEND slots "    .quad .Lstub${index}\n")
  string(APPEND names "    .quad .Lname${index}\n")
  string(APPEND strings ".Lname${index}:\n    .asciz \"${name}\"\n")
  math(EXPR index "${index} + 1")
endforeach()
# The arguments (integer and vector registers, %al of a variadic call) are
# kept across the resolution; the stack stays 16-byte aligned for the call.
string(APPEND text [=[
    .p2align 4
.Lresolve:
    pushq %rbp
    movq %rsp, %rbp
    subq $192, %rsp
    movq %rdi, 0(%rsp)
    movq %rsi, 8(%rsp)
    movq %rdx, 16(%rsp)
    movq %rcx, 24(%rsp)
    movq %r8, 32(%rsp)
    movq %r9, 40(%rsp)
    movq %rax, 48(%rsp)
    movdqu %xmm0, 64(%rsp)
    movdqu %xmm1, 80(%rsp)
    movdqu %xmm2, 96(%rsp)
    movdqu %xmm3, 112(%rsp)
    movdqu %xmm4, 128(%rsp)
    movdqu %xmm5, 144(%rsp)
    movdqu %xmm6, 160(%rsp)
    movdqu %xmm7, 176(%rsp)
    movl %r11d, %edi
    call p2p_lazy_resolve
    movq %rax, %r11
    movq 0(%rsp), %rdi
    movq 8(%rsp), %rsi
    movq 16(%rsp), %rdx
    movq 24(%rsp), %rcx
    movq 32(%rsp), %r8
    movq 40(%rsp), %r9
    movq 48(%rsp), %rax
    movdqu 64(%rsp), %xmm0
    movdqu 80(%rsp), %xmm1
    movdqu 96(%rsp), %xmm2
    movdqu 112(%rsp), %xmm3
    movdqu 128(%rsp), %xmm4
    movdqu 144(%rsp), %xmm5
    movdqu 160(%rsp), %xmm6
    movdqu 176(%rsp), %xmm7
    leave
    jmp *%r11
]=])
string(APPEND text "    .data\n    .p2align 3\n    .globl p2p_lazy_slots\n    .hidden p2p_lazy_slots\n"
                   "p2p_lazy_slots:\n${slots}"
                   "    .section .data.rel.ro,\"aw\"\n    .p2align 3\n    .globl p2p_lazy_names\n"
                   "    .hidden p2p_lazy_names\np2p_lazy_names:\n${names}"
                   "    .section .rodata\n    .p2align 2\n    .globl p2p_lazy_count\n    .hidden p2p_lazy_count\n"
                   "p2p_lazy_count:\n    .long ${index}\n${strings}")
file(WRITE ${OUTPUT} "${text}")
