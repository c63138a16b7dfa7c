document.title = '栖文';
