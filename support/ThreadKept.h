#pragma once

// One object of type T per thread, made on the thread's first Get() and destroyed when the thread
// ends: for buffers that a thread keeps from one call to the next.
//
// Not a `thread_local T`: with MinGW-w64, whose thread_local storage is emulated over winpthreads'
// keys, the destructors of thread_local objects run at thread exit in no fixed order with the
// release of the storage they live in, so a destructor could free through memory already freed.
// With a dozen threads ending together that crashed the process in free(). Here the object lives on
// the heap, a pthread key holds the only pointer to it, and the key's destructor deletes it.
// An object still held when the process exits is released with the process.
#include <pthread.h>

#include <new>

template <class T>
class CThreadKept {
public:
    CThreadKept() : ready_(pthread_key_create(&key_, &Destroy) == 0) {}
    CThreadKept(const CThreadKept&) = delete;
    CThreadKept& operator=(const CThreadKept&) = delete;

    // This thread's object; nullptr without the memory for it.
    T* Get() {
        if (!ready_) {
            return nullptr;
        }
        T* object = static_cast<T*>(pthread_getspecific(key_));
        if (object == nullptr) {
            object = new (std::nothrow) T();
            if (object != nullptr && pthread_setspecific(key_, object) != 0) {
                delete object;
                object = nullptr;
            }
        }
        return object;
    }

private:
    static void Destroy(void* object) { delete static_cast<T*>(object); }

    pthread_key_t key_;
    bool ready_;
};
