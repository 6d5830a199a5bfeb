#pragma once

#include <QString>
#include <QStringList>

// Guiones del esquema propio del complemento en la base de la empresa.
namespace EsquemaSql {

inline const QString VersionEsquema = QStringLiteral("000024");

QString Tablas();
QString Datos();
QString Indices();
QString Procedimientos(); // terminador "^"
QString Permisos();

// Objetos propios del programa fuera del esquema "000024" (auditoría de precios aplicados,
// últimos precios impresos en etiquetas, terminaciones y margen mínimo por lista de precios):
// se crean de forma idempotente y se anotan en su propia clave de versión
inline const QString ClaveVersionExtras = QStringLiteral("Etiquetas_DB_Extras");
inline const QString VersionExtras = QStringLiteral("000002");
QString Extras();

// Objetos que deben existir tras instalar: nombre y tipo
struct Objeto
{
    QString nombre;
    enum Tipo { Tabla, Generador, Procedimiento, Disparador, Indice, Columna } tipo;
    QString tabla; // para columnas
};
QList<Objeto> ObjetosRequeridos();

} // namespace EsquemaSql
