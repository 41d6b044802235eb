window.__inline = true;
