// Threads of the program's own work (the conversion's crew, the sort and the
// index build of a large dictionary). They take no signal sent to the
// program (the terminal's, the user's): those go to the program's own
// thread, as they did before there were others. Faults of their own still
// reach them.
#pragma once

#include <pthread.h>

#include <cstddef>

// Starts run(context) on a thread of its own with a stack of stackBytes (0:
// the system's default), detached or to be joined; false when the system
// refuses the thread.
bool StartWorkThread(pthread_t& thread, void* (*run)(void*), void* context, size_t stackBytes, bool detached);
