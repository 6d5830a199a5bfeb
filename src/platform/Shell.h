#pragma once

#include "common/Escritorio.h" // AbreArchivo y su sustituto para pruebas

#include <QString>
#include <QStringList>

// Ejecuta un programa. Sin esperar: 0 si arrancó, -1 si no.
// Esperando (sin límite de tiempo): su código de salida; -1 si no arrancó o terminó anormalmente.
int EjecutaPrograma(const QString &programa, const QStringList &argumentos, bool esperar,
                    const QString &carpetaTrabajo = {});

// Programas cuya ruta viene de los ajustes compartidos de la empresa (BarTender, ptComm):
// cualquier usuario del ERP puede cambiarlos, así que cada estación confirma una ruta nueva.
enum class EstadoPrograma {
    Confirmado,   // archivo ejecutable que esta estación ya aceptó
    NoEjecutable, // no existe, no es un archivo o no tiene permiso de ejecución
    Nuevo         // ejecutable que esta estación no ha aceptado todavía
};
EstadoPrograma RevisaPrograma(const QString &ruta);
// Anota la ruta como aceptada en esta estación (CarpetaDatosUsuario()/programas_aceptados.txt)
bool RecuerdaPrograma(const QString &ruta);
// Con ventana: avisa si la ruta no es ejecutable y pregunta, mostrando la ruta, si es nueva.
// Devuelve true si se puede ejecutar.
bool AutorizaPrograma(const QString &ruta, const QString &paraQue);
