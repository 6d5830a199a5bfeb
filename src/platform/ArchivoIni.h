#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

// Todo el archivo leído de una vez (para leer muchas claves sin volver a leerlo)
struct ContenidoIni
{
    QStringList secciones; // en el orden del archivo, una vez cada una
    QString texto(const QString &seccion, const QString &clave, const QString &omision = {}) const;
    int entero(const QString &seccion, const QString &clave, int omision) const;
    bool existe(const QString &seccion, const QString &clave) const;

    QHash<QString, QHash<QString, QString>> valores; // sección y clave en minúsculas; gana la primera
};

// Archivo INI al estilo de los perfiles privados de Windows: secciones y claves
// sin distinguir mayúsculas, valores tal cual (UTF-8). Cada operación abre,
// lee o escribe y cierra el archivo; no hay copia en memoria.
class ArchivoIni
{
public:
    explicit ArchivoIni(QString ruta);

    const QString &ruta() const { return m_ruta; }

    QString leeTexto(const QString &seccion, const QString &clave, const QString &omision = {}) const;
    int leeEntero(const QString &seccion, const QString &clave, int omision) const;
    bool leeBooleano(const QString &seccion, const QString &clave, bool omision) const;

    // Escribe (crea el archivo, la sección o la clave si faltan). false si no se pudo escribir.
    bool escribeTexto(const QString &seccion, const QString &clave, const QString &valor);
    bool escribeEntero(const QString &seccion, const QString &clave, int valor);
    bool escribeBooleano(const QString &seccion, const QString &clave, bool valor);
    // Quita la sección con sus claves (y el renglón en blanco que la separaba). false si no se pudo escribir.
    bool borraSeccion(const QString &seccion);

    bool existeClave(const QString &seccion, const QString &clave) const;
    QStringList secciones() const;
    QStringList claves(const QString &seccion) const;
    ContenidoIni leeTodo() const;

    // Un archivo de ajustes mayor que esto no se lee
    static constexpr qint64 TamanoMaximo = 16 * 1024 * 1024;

private:
    QStringList lineas() const;
    QString m_ruta;
};
