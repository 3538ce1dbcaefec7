/* A library preloaded into the Wine processes of the end-to-end tests that
 * sets their calendar clock to DICTORN_TEST_CLOCK seconds, for the quote of
 * the day past 2038. (Debian 12's libfaketime reaches the 64-bit Wine but
 * not the 32-bit one, whose C library calls are the 64-bit-time ones,
 * __clock_gettime64.) Built once per word size with CLOCK_CALL naming the
 * call to wrap; it uses no C library header, so it needs no 32-bit one. */
struct clock_time {
  long long seconds;
  long long rest;
};
typedef int (*clock_call)(int, struct clock_time*);
extern void* dlsym(void*, const char*);
extern char* getenv(const char*);
extern long long strtoll(const char*, char**, int);

#define NAME_OF(call) #call
#define NAME(call) NAME_OF(call)

/* CLOCK_REALTIME (0) and CLOCK_REALTIME_COARSE (5) show the set seconds. */
int CLOCK_CALL(int clock, struct clock_time* now) {
  static clock_call real;
  if (!real)
    real = (clock_call)dlsym((void*)-1, NAME(CLOCK_CALL));
  int result = real(clock, now);
  const char* set = getenv("DICTORN_TEST_CLOCK");
  if (result == 0 && set && (clock == 0 || clock == 5))
    now->seconds = strtoll(set, 0, 10);
  return result;
}
