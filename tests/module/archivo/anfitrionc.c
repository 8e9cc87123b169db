/* A host written in C, without a Qt application: it loads the module's file and calls both
 * load functions, which must fail. It prints, for each, the window it got and the module's
 * message in UTF-8, one line each. A C++ exception reaching these frames would abort it.
 * Exit status: 0 when every load returned 0 with a message, 1 otherwise, 2 when the file or
 * one of its functions is missing. */
#include "module/cnmpncor.h"

#include <dlfcn.h>
#include <stdio.h>

static void EscribirUtf8(const char16_t *pStTexto, size_t pInLargo)
{
    for (size_t i = 0; i < pInLargo; ++i) {
        unsigned long c = pStTexto[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < pInLargo && pStTexto[i + 1] >= 0xDC00 && pStTexto[i + 1] < 0xE000)
            c = 0x10000 + ((c - 0xD800) << 10) + (pStTexto[++i] - 0xDC00);
        if (c < 0x80) {
            putchar((int)c);
        } else if (c < 0x800) {
            putchar((int)(0xC0 | (c >> 6)));
            putchar((int)(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            putchar((int)(0xE0 | (c >> 12)));
            putchar((int)(0x80 | ((c >> 6) & 0x3F)));
            putchar((int)(0x80 | (c & 0x3F)));
        } else {
            putchar((int)(0xF0 | (c >> 18)));
            putchar((int)(0x80 | ((c >> 12) & 0x3F)));
            putchar((int)(0x80 | ((c >> 6) & 0x3F)));
            putchar((int)(0x80 | (c & 0x3F)));
        }
    }
}

static size_t Largo(const char16_t *pStTexto)
{
    size_t n = 0;
    while (pStTexto && pStTexto[n])
        ++n;
    return n;
}

static CnmTextoCom Com(const char16_t *pStTexto) { return CnmCrearTextoCom(pStTexto, (uint32_t)Largo(pStTexto)); }

int main(int argc, char **argv)
{
    if (argc != 2) {
        fprintf(stderr, "uso: %s MODULO.xmod\n", argv[0]);
        return 2;
    }
    void *modulo = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (!modulo) {
        fprintf(stderr, "%s\n", dlerror());
        return 2;
    }
    /* POSIX's way from dlsym's object pointer to a function pointer. */
    TQOpLoadDll cargar;
    TQOpLoadDllW cargarW;
    TQOpUltimoError ultimoError;
    TQOpUltimoErrorW ultimoErrorW;
    TQOpUnLoadDll descargar;
    *(void **)&cargar = dlsym(modulo, "QOpLoadDll");
    *(void **)&cargarW = dlsym(modulo, "QOpLoadDllW");
    *(void **)&ultimoError = dlsym(modulo, "QOpUltimoError");
    *(void **)&ultimoErrorW = dlsym(modulo, "QOpUltimoErrorW");
    *(void **)&descargar = dlsym(modulo, "QOpUnLoadDll");
    if (!cargar || !cargarW || !ultimoError || !ultimoErrorW || !descargar) {
        fprintf(stderr, "al módulo le falta una función\n");
        return 2;
    }
    int bien = 1;

    CnmVentana ventana = cargarW(0, u"SQLite", u"demo.db", u"", u"DEMO", u"clave", u"1", u"", u"1.0;31/03/2022");
    const char16_t *mensaje = 0;
    ultimoErrorW(&mensaje);
    printf("QOpLoadDllW %lu ", (unsigned long)ventana);
    EscribirUtf8(mensaje, Largo(mensaje));
    putchar('\n');
    bien = bien && ventana == 0 && Largo(mensaje) > 0;
    descargar();

    CnmTextoCom t[8];
    const char16_t *textos[8] = {u"SQLite", u"demo.db", u"", u"DEMO", u"clave", u"1", u"", u"1.0;31/03/2022"};
    for (int i = 0; i < 8; ++i)
        t[i] = Com(textos[i]);
    ventana = cargar(0, t[0], t[1], t[2], t[3], t[4], t[5], t[6], t[7]);
    for (int i = 0; i < 8; ++i)
        CnmLiberarTextoCom(t[i]);
    CnmTextoCom com = ultimoError();
    printf("QOpLoadDll %lu ", (unsigned long)ventana);
    EscribirUtf8(com, CnmLargoTextoCom(com));
    putchar('\n');
    bien = bien && ventana == 0 && CnmLargoTextoCom(com) > 0;
    CnmLiberarTextoCom(com);
    descargar();

#ifndef __SANITIZE_ADDRESS__
    /* Unmapped, the module's static storage is no longer seen by LeakSanitizer, and what it
       holds would be reported as leaked. */
    dlclose(modulo);
#else
    (void)modulo;
#endif
    return bien ? 0 : 1;
}
