// Process lifecycle: creation of records, removal with re-parenting, saved
// evaluation-stack blocks, signals, and the built-ins that act on processes.
//
// Glossary:
//   elimina_proceso  removes a process and hands its children to the root
//   guarda_pila      saves pila[lo..hi] as a process's stack block
//   carga_pila       restores a process's stack block (or empties the stack)
//   actualiza_pila   replaces the last word of a saved block (a pending result)
//   signal_tree      sets the status of a process, its older siblings and all
//                    their descendants
#pragma once

#include <cstdint>
#include <string>
#include "core/builtin_registry.h"

namespace qor {

// Record for a process created by call_process / clone (may end the run with
// fatal error 2). Counts the new process in `procesos`.
int32_t new_record_for_call();
int32_t new_record_for_clone();
// Copies the template's public words into record n and sets its id field.
void copy_template(int32_t n);
// Makes n the youngest child of parent.
void link_child(int32_t parent, int32_t n);

void elimina_proceso(int32_t p);

void guarda_pila(int32_t owner, int32_t lo, int32_t hi);
void carga_pila(int32_t owner);
void actualiza_pila(int32_t owner, int32_t v);
void signal_tree(int32_t first, int32_t status);

// Built-ins.
int32_t bi_signal(int32_t* a);
int32_t bi_get_id(int32_t* a);
int32_t bi_let_me_alone(int32_t* a);
int32_t bi_exit(int32_t* a);
int32_t bi_system(int32_t* a);

void processes_reset();

extern const BuiltinRows process_builtins;

}  // namespace qor
