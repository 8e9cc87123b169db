/* The functions of the module CNmPncor.xmod, as a host calls them, and the COM strings
 * they pass. Hosts resolve the functions by name; the types below give their
 * signatures.
 *
 * Conventions: on 32-bit Windows the functions keep the host's register convention
 * (C++Builder's __fastcall) and stdcall; elsewhere both are the platform's C convention.
 *
 * COM strings: a pointer to the first of the UTF-16 code units, a null after the last one,
 * and their length in bytes in the 32 bits before the pointer; a null pointer is an empty
 * text. They are made and freed by CnmCrearTextoCom and CnmLiberarTextoCom (the system's
 * SysAllocStringLen and SysFreeString on Windows, the C library's malloc and free
 * elsewhere), so a text the module makes is freed by the host and the other way round.
 *
 * Failures: no function raises. A load, unload or size function that fails or refuses
 * leaves its message (Spanish) for QOpUltimoError/QOpUltimoErrorW and writes it to
 * standard error; one that succeeds leaves an empty message. A failed load returns 0;
 * the objects it had already made stay until QOpUnLoadDll.
 *
 * Threads: the load functions work only on the GUI thread of the host's QApplication.
 * QOpUnLoadDll and the size functions may be called from any thread; from another one
 * their work is queued to the GUI thread and done when it serves its events.
 */
#pragma once

#ifdef __cplusplus
#include <cstdint>
#include <cstdlib>
#include <cstring>
#else
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <uchar.h>
#endif

#if defined(_WIN32)
#include <oleauto.h>
#endif

#if defined(_WIN32) && !defined(_WIN64)
#if defined(__BORLANDC__) || defined(__CODEGEARC__)
#define CNM_REGISTER __fastcall
#else
#error "The register convention of the host exists only in C++Builder."
#endif
#define CNM_STDCALL __stdcall
#else
#define CNM_REGISTER
#define CNM_STDCALL
#endif

#if defined(CNM_CONSTRUYE_MODULO) && defined(_WIN32)
#define CNM_EXPORTA __declspec(dllexport)
#elif defined(CNM_CONSTRUYE_MODULO)
#define CNM_EXPORTA __attribute__((visibility("default")))
#else
#define CNM_EXPORTA
#endif

#ifdef __cplusplus
extern "C" {
#endif

/** A COM string: see above. */
typedef char16_t *CnmTextoCom;

/** The native handle of a window (Qt's WId): as wide as a pointer. */
typedef uintptr_t CnmVentana;

/* Arguments of both load functions, in order: a value from the host (ignored), protocol
 * (the database engine: "SQLite" or "PostgreSQL"), connection alias (the database: an
 * SQLite file, or a PostgreSQL database name), server (PostgreSQL host, "host:port"),
 * user, password, company, host parameter string, and the client version and client
 * date joined by ";". The module copies every text; the password is kept only by the
 * connection. The result is the handle of the process form's window. */
CNM_EXPORTA CnmVentana CNM_REGISTER QOpLoadDll(int32_t pInValor, const char16_t *pStProtocolo, const char16_t *pStAlias,
                                              const char16_t *pStServidor, const char16_t *pStUsuario,
                                              const char16_t *pStClave, const char16_t *pStEmpresa,
                                              const char16_t *pStParametros, const char16_t *pStVersionFecha);
/* As QOpLoadDll; the texts end at their first null; a null pointer is an empty text. */
CNM_EXPORTA CnmVentana CNM_STDCALL QOpLoadDllW(int32_t pInValor, const char16_t *pStProtocolo, const char16_t *pStAlias,
                                              const char16_t *pStServidor, const char16_t *pStUsuario,
                                              const char16_t *pStClave, const char16_t *pStEmpresa,
                                              const char16_t *pStParametros, const char16_t *pStVersionFecha);
/* Releases the form, the generator, the library and the connection. Without a load
 * since the last one, nothing. While the form is busy (a run, one of its dialogs or
 * messages; a host's event served during a run can call this) the release waits until
 * that has ended: the form's window leaves its parent and hides at once, the rest goes
 * when the GUI thread's event loop runs again, and the module's file then stays in
 * memory until the process ends, so that unloading it (dlclose, FreeLibrary) after this
 * returns is safe. A load before that release is refused. */
CNM_EXPORTA void QOpUnLoadDll(void);

/* The message of the calling thread's last load, unload or size call: empty when that
 * call succeeded. The first is a new COM string that the caller frees with
 * CnmLiberarTextoCom; the second stores in *pTexto the module's own null-terminated
 * text, valid until the thread's next such call; not to be freed. */
CNM_EXPORTA CnmTextoCom CNM_REGISTER QOpUltimoError(void);
CNM_EXPORTA void CNM_STDCALL QOpUltimoErrorW(const char16_t **pTexto);

/* New COM strings that the caller frees with CnmLiberarTextoCom. */
CNM_EXPORTA CnmTextoCom CNM_REGISTER getServerGuidNet(void);
CNM_EXPORTA CnmTextoCom CNM_REGISTER getServerNameNet(void);
CNM_EXPORTA CnmTextoCom CNM_REGISTER getServerPublicT(void);
/* Store in *pTexto the module's own null-terminated text, valid while the module is
 * loaded; not to be freed. */
CNM_EXPORTA void CNM_STDCALL getServerGuidNetW(const char16_t **pTexto);
CNM_EXPORTA void CNM_STDCALL getServerNameNetW(const char16_t **pTexto);
CNM_EXPORTA void CNM_STDCALL getServerPublicTW(const char16_t **pTexto);

/* The host's sizes for the embedded form, in pixels; nothing without a loaded form.
 * A side above 8192 counts as 8192; a negative one is refused, and the size stays.
 * CambiarTamanoW takes two decimal integers as null-terminated texts and refuses them
 * when either is not one. */
CNM_EXPORTA void CNM_REGISTER CambiarAltura(int32_t pInAlto);
CNM_EXPORTA void CNM_REGISTER CambiarTamano(int32_t pInAncho, int32_t pInAlto);
CNM_EXPORTA void CNM_STDCALL CambiarTamanoW(const char16_t *pStAncho, const char16_t *pStAlto);

typedef CnmVentana(CNM_REGISTER *TQOpLoadDll)(int32_t, const char16_t *, const char16_t *, const char16_t *,
                                              const char16_t *, const char16_t *, const char16_t *, const char16_t *,
                                              const char16_t *);
typedef CnmVentana(CNM_STDCALL *TQOpLoadDllW)(int32_t, const char16_t *, const char16_t *, const char16_t *,
                                              const char16_t *, const char16_t *, const char16_t *, const char16_t *,
                                              const char16_t *);
typedef void (*TQOpUnLoadDll)(void);
typedef CnmTextoCom(CNM_REGISTER *TQOpUltimoError)(void);
typedef void(CNM_STDCALL *TQOpUltimoErrorW)(const char16_t **);
typedef CnmTextoCom(CNM_REGISTER *TGetServerTexto)(void);
typedef void(CNM_STDCALL *TGetServerTextoW)(const char16_t **);
typedef void(CNM_REGISTER *TCambiarAltura)(int32_t);
typedef void(CNM_REGISTER *TCambiarTamano)(int32_t, int32_t);
typedef void(CNM_STDCALL *TCambiarTamanoW)(const char16_t *, const char16_t *);

/** A new COM string holding the pInLargo code units at pStTexto; null when memory is short. */
static inline CnmTextoCom CnmCrearTextoCom(const char16_t *pStTexto, uint32_t pInLargo)
{
#if defined(_WIN32)
    return (CnmTextoCom)SysAllocStringLen((const OLECHAR *)pStTexto, pInLargo);
#else
    if (pInLargo > (UINT32_MAX - 6) / 2)
        return 0;
    char *bloque = (char *)malloc(4 + (size_t)pInLargo * 2 + 2);
    if (!bloque)
        return 0;
    const uint32_t bytes = pInLargo * 2;
    memcpy(bloque, &bytes, 4);
    if (pInLargo)
        memcpy(bloque + 4, pStTexto, bytes);
    memset(bloque + 4 + bytes, 0, 2);
    return (CnmTextoCom)(void *)(bloque + 4);
#endif
}

/** Frees a COM string made by CnmCrearTextoCom; a null pointer is left alone. */
static inline void CnmLiberarTextoCom(CnmTextoCom pStTexto)
{
#if defined(_WIN32)
    SysFreeString((BSTR)pStTexto);
#else
    if (pStTexto)
        free((char *)(void *)pStTexto - 4);
#endif
}

/** The number of code units of a COM string. */
static inline uint32_t CnmLargoTextoCom(const char16_t *pStTexto)
{
    uint32_t bytes = 0;
    if (pStTexto)
        memcpy(&bytes, (const char *)(const void *)pStTexto - 4, 4);
    return bytes / 2;
}

#ifdef __cplusplus
}
#endif
