#pragma once

#include "platform/PerfilesErp.h"

#include <QString>
#include <QStringList>

// Alta, cambio y baja de perfiles de conexión donde los lee el ERP: el ProgramData.xml común
// o, si ese archivo no existe pero sí Registro.ini, el sustituto del registro.
// El XML se edita sobre su texto: todo lo que no es el perfil tocado queda byte por byte igual.
// Un archivo que no se puede leer como XML no se sobrescribe.
// Dato del perfil al que se refiere un problema de validación
enum class CampoPerfil { Ninguno, Nombre, Servidor, Directorio };

class EscritorPerfiles
{
public:
    EscritorPerfiles(QString archivoXml, QString archivoRegistro);
    explicit EscritorPerfiles(const FuentePerfiles &fuente);

    // true: se escribe en el XML (existe, o no existe ninguno de los dos y se crea)
    bool usaXml() const;
    const QString &archivo() const { return usaXml() ? m_archivoXml : m_archivoRegistro; }

    // Nombres de los perfiles guardados (en el XML, todos los elementos de Conexiones)
    QStringList nombres();

    // Mensaje en español si el perfil no se puede guardar así; "" si está bien.
    // 'anterior' es el nombre del perfil que se edita (vacío: uno nuevo).
    QString valida(const PerfilConexion &perfil, const QString &anterior = {}, CampoPerfil *campo = nullptr);

    // Valida y escribe; false con error() en español
    bool guarda(const PerfilConexion &perfil, const QString &anterior = {});
    bool borra(const QString &nombre);

    const QString &error() const { return m_error; }

private:
    bool guardaXml(const PerfilConexion &perfil, const QString &anterior);
    bool borraXml(const QString &nombre);
    bool guardaRegistro(const PerfilConexion &perfil, const QString &anterior);

    QString m_archivoXml, m_archivoRegistro, m_error;
};

// Quita blancos de los extremos y termina la carpeta de datos con su separador
// ("\" si ya lleva "\", si no "/"), como la espera RutaSistema
PerfilConexion PerfilNormalizado(PerfilConexion perfil);
