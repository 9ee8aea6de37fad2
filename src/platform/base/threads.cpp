/*
 * Starts a thread with nearly all signals blocked. A new thread inherits its creator's mask, so
 * the mask is set around pthread_create and then put back.
 */
#include "platform/base/threads.h"

#include <signal.h>

#include <initializer_list>

bool StartWorkThread(pthread_t& thread, void* (*run)(void*), void* context, size_t stackBytes, bool detached) {
  sigset_t blocked;
  sigset_t before;
  sigfillset(&blocked);
  for (int fault : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS}) sigdelset(&blocked, fault);
  pthread_sigmask(SIG_BLOCK, &blocked, &before);
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  if (stackBytes != 0) pthread_attr_setstacksize(&attributes, stackBytes);
  if (detached) pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
  bool started = pthread_create(&thread, &attributes, run, context) == 0;
  pthread_attr_destroy(&attributes);
  // Restored whether or not the thread started; otherwise the caller would stay deaf to signals.
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  return started;
}
