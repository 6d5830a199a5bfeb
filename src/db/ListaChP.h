#pragma once

#include "db/ListaCh.h"

// Igual que TFListaCh, más ancho (la usa el cambio de precios)
class TFListaChP : public TFListaCh
{
    Q_OBJECT
public:
    explicit TFListaChP(MemTable &tabla, QWidget *padre = nullptr);

protected:
    int anchoNombre() const override { return 450; }
};

int ListaMarcasP(MemTable &tabla, const QString &titulo, const QString &where = {}, int reservado = 0,
                 int indice = -1, bool marcas = true);
