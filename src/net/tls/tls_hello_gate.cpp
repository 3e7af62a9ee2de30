#include "net/tls/tls_hello_gate.h"

#include <openssl/bio.h>

namespace {

int GateWrite(BIO* gate, const char* data, int length) {
    BIO_clear_retry_flags(gate);
    if (*static_cast<const bool*>(BIO_get_data(gate))) {
        BIO_set_retry_write(gate);
        return -1;
    }
    const int written = BIO_write(BIO_next(gate), data, length);
    BIO_copy_next_retry(gate);
    return written;
}

int GateRead(BIO* gate, char* data, int length) {
    BIO_clear_retry_flags(gate);
    const int got = BIO_read(BIO_next(gate), data, length);
    BIO_copy_next_retry(gate);
    return got;
}

long GateControl(BIO* gate, int command, long number, void* pointer) {
    BIO* next = BIO_next(gate);
    return next != nullptr ? BIO_ctrl(next, command, number, pointer) : 0;
}

int GateCreate(BIO* gate) {
    BIO_set_init(gate, 1);
    return 1;
}

const BIO_METHOD* GateMethod() {
    static BIO_METHOD* const method = [] {
        BIO_METHOD* made = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_FILTER, "write gate");
        if (made != nullptr) {
            BIO_meth_set_write(made, &GateWrite);
            BIO_meth_set_read(made, &GateRead);
            BIO_meth_set_ctrl(made, &GateControl);
            BIO_meth_set_create(made, &GateCreate);
        }
        return made;
    }();
    return method;
}

}  // namespace

bool HoldWritesWhile(SSL* ssl, const bool* hold) {
    const BIO_METHOD* method = GateMethod();
    BIO* next = SSL_get_wbio(ssl);
    if (method == nullptr || next == nullptr) return false;
    BIO* gate = BIO_new(method);
    if (gate == nullptr) return false;
    BIO_set_data(gate, const_cast<bool*>(hold));
    // The gate keeps the reference to the write side that SSL_set0_wbio gives up.
    BIO_up_ref(next);
    BIO_push(gate, next);
    SSL_set0_wbio(ssl, gate);
    return true;
}
